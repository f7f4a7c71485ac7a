// Identifiers and time texts of every document.

/** Up to 7 random base-36 characters, then the last 4 of the current time in milliseconds. */
export function nuevoId(): string {
  return Math.random().toString(36).slice(2, 9) + Date.now().toString(36).slice(-4);
}

/** The current instant as the register writes it: ISO-8601 UTC with milliseconds. */
export function ahoraIso(): string {
  return new Date().toISOString();
}
