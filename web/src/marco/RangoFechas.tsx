// A period as two dates, "Desde" and "Hasta", each held by the caller as it was typed (an end before
// the start is the caller's to read: the reports show an empty period).
import { Campo } from './Campo';

export interface PropsRangoFechas {
  desde: string;
  hasta: string;
  alDesde: (fecha: string) => void;
  alHasta: (fecha: string) => void;
}

export function RangoFechas({ desde, hasta, alDesde, alHasta }: PropsRangoFechas) {
  return (
    <>
      <Campo etiqueta="Desde">
        <input className="campo" type="date" value={desde} onChange={(e) => alDesde(e.target.value)} />
      </Campo>
      <Campo etiqueta="Hasta">
        <input className="campo" type="date" value={hasta} onChange={(e) => alHasta(e.target.value)} />
      </Campo>
    </>
  );
}
