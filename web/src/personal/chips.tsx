// A row of chips, each filled while chosen; a tap calls `alElegir` with its id.
export function FilaChips(p: {
  etiqueta: string;
  opciones: readonly { id: string; texto: string }[];
  elegida: (id: string) => boolean;
  alElegir: (id: string) => void;
}) {
  return (
    <div className="fila-chips" role="group" aria-label={p.etiqueta}>
      {p.opciones.map((o) => (
        <button
          key={o.id}
          type="button"
          className="chip"
          aria-pressed={p.elegida(o.id)}
          data-activo={p.elegida(o.id) ? '1' : undefined}
          onClick={() => p.alElegir(o.id)}
        >
          {o.texto}
        </button>
      ))}
    </div>
  );
}
