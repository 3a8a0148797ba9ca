// The accounts the fake cloud knows. The demo account is what a newcomer
// signs in with when the application runs against this server.

export const DEMO_EMAIL = "demo@zuvi.studio";
export const DEMO_PASSWORD = "zuvi-demo";

/** @returns {import("./accounts.d.mts").FakeAccount[]} */
export function defaultAccounts() {
  return [
    {
      email: DEMO_EMAIL,
      password: DEMO_PASSWORD,
      profile: {
        id: 1001,
        email: DEMO_EMAIL,
        username: "Demo Creator",
        avatar: "",
        credits: 2480,
        isVerified: true,
        adminRole: null,
      },
    },
  ];
}
