export type Mode = "signin" | "signup" | "invite";
export type OnMode = (mode: Mode) => void;
