export const account = {
  balance: "Balance",
  credits: "{{count}} credits",
  logout: "Log Out",
  profile: "Profile",
  settings: "Settings",
  aria: {
    currentUser: "Current user",
    menu: "Account menu",
    profile: "Account profile",
  },
  status: {
    rechargeRequested: "Recharge requested",
    settingsOpened: "Settings opened",
  },
  update: {
    available: "Update {{version}} is available. Current: {{currentVersion}}.",
    check: "Check for Updates",
    checking: "Checking for updates",
    downloading: "Downloading update {{progress}}",
    install: "Install Update",
    installing: "Installing update",
    unsupported: "Desktop app only",
    upToDate: "ZUVI Studio is up to date. Current version: {{currentVersion}}.",
  },
};
