// French texts of cloud mode (the project's address and its connection).
const d: Record<string, string> = {
  'La dirección de la nube debe ser https': "L'adresse du nuage doit être en https",
};

export default d;
