// The English dictionary of the page's Spanish texts (whole texts, and patterns with {0}…{9}).
// Each feature keeps its entries in en/<feature>.ts, so screens built side by side never edit one file;
// they are merged here, in file-name order.
const partes = import.meta.glob<{ default: Record<string, string> }>('./en/*.ts', { eager: true });

const d: Record<string, string> = {};
for (const ruta of Object.keys(partes).sort()) Object.assign(d, partes[ruta]!.default);

export default d;
