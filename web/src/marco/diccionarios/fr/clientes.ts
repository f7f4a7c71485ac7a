// French texts of the customer file and the reservation book.
const d: Record<string, string> = {
  "(cobrada)": "(payée)",
};

export default d;
