export const auth = {
  email: "Email",
  password: "Password",
  passwordPlaceholder: "Password",
  productionApi: "Production API",
  secureAccount: "Secure ZUVI account",
  signIn: "Sign In",
  signingIn: "Signing In",
  subtitle: "Sign in to continue",
  aria: {
    signIn: "ZUVI Studio sign in",
  },
};
