// Stand-in for the storage tab (storage folders, cache limit and the FFmpeg
// section), which the storage settings module provides. It receives the
// dialog's open flag: the real page loads the storage settings only while the
// dialog is open, and refreshes the FFmpeg status each time it is shown.

export interface StoragePageProps {
  open: boolean;
}

export function StoragePagePlaceholder(_props: StoragePageProps) {
  return <div className="settings-form-page settings-storage-page" />;
}
