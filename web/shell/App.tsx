export function App() {
  return (
    <main className="app-placeholder" data-testid="app-placeholder">
      <h1 className="app-placeholder-title">ZUVI Studio</h1>
    </main>
  );
}
