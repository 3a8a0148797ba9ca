export interface FakeProfile {
  id: number;
  email: string;
  username: string;
  avatar: string;
  credits: number;
  isVerified: boolean;
  adminRole: unknown;
}

export interface FakeAccount {
  email: string;
  password: string;
  profile: FakeProfile;
}

export declare const DEMO_EMAIL: string;
export declare const DEMO_PASSWORD: string;
export declare function defaultAccounts(): FakeAccount[];
