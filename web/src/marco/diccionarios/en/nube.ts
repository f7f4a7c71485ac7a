// English texts of cloud mode (the project's address and its connection).
const d: Record<string, string> = {
  'La dirección de la nube debe ser https': 'The cloud address must be https',
};

export default d;
