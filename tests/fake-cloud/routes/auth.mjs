// Sign-in and token renewal.

const normalEmail = (value) => (typeof value === "string" ? value.trim().toLowerCase() : "");

function login({ json, state }) {
  const email = normalEmail(json?.email);
  const password = json?.password;
  if (!email || typeof password !== "string" || password.length === 0) {
    return { status: 400, json: { error: "Email and password are required" } };
  }
  const account = state.accounts.get(email);
  if (!account || account.password !== password) {
    return { status: 401, json: { error: "Invalid email or password" } };
  }
  const { jwt, refreshToken } = state.issueTokens(account.email);
  const profile = { ...account.profile, ...state.knobs.profile };
  return {
    status: 200,
    json: {
      jwt,
      refreshToken,
      adminRole: profile.adminRole ?? null,
      email: profile.email,
      username: profile.username,
      credits: profile.credits,
      user: {
        id: profile.id,
        email: profile.email,
        username: profile.username,
        avatar: profile.avatar,
        credits: profile.credits,
        isVerified: profile.isVerified,
      },
    },
  };
}

function refresh({ json, state }) {
  const email = normalEmail(json?.email);
  const token = json?.refreshToken;
  if (!email || typeof token !== "string" || token.length === 0) {
    return { status: 400, json: { error: "Email and refresh token are required" } };
  }
  if (state.refreshTokens.get(token) !== email) {
    return { status: 401, json: { error: "Invalid refresh token" } };
  }
  if (!state.knobs.rotateRefreshTokens) {
    return { status: 200, json: { jwt: state.issueAccessToken(email) } };
  }
  state.dropRefreshToken(token);
  return { status: 200, json: state.issueTokens(email) };
}

export const authRoutes = [
  { method: "POST", path: "/auth/login", auth: false, handle: login },
  { method: "POST", path: "/auth/refresh", auth: false, handle: refresh },
];
