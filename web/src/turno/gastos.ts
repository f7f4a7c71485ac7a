// Expenses: recorded against the open shift (or none), corrected or deleted while it lasts.
import { ahoraIso, nuevoId } from '../comun/ids';
import { num, textoDe } from '../comun/numeros';
import type { Gasto } from '../registro/tipos';
import { registrarBitacora } from '../bitacora/bitacora';
import { dinero, mutar, registroActual } from '../acciones/comunes';

export function agregarGasto(
  concepto: string,
  monto: number,
  metodo: string,
  fotoUrl: string | null,
  afectaCaja = true,
): string | null {
  const r = registroActual();
  if (!r) return null;
  const id = nuevoId();
  mutar((x) => {
    x.gastos.push({
      id,
      turnoId: x.turno?.id ?? null,
      concepto,
      monto,
      metodo,
      hora: ahoraIso(),
      fotoUrl,
      afectaCaja,
    } as Gasto);
  });
  registrarBitacora(
    'gasto',
    `Gasto: ${concepto} ${dinero(monto)} (${metodo}, ${afectaCaja ? 'de la caja' : 'dinero de fuera'})`,
    { datos: { monto } },
  );
  return id;
}

export function editarGasto(
  id: string,
  cambios: Partial<Pick<Gasto, 'concepto' | 'monto' | 'metodo' | 'fotoUrl' | 'afectaCaja'>>,
): void {
  const viejo = registroActual()?.gastos.find((g) => g?.id === id);
  if (!viejo) return;
  mutar((x) => {
    const g = x.gastos.find((y) => y?.id === id);
    if (g) Object.assign(g, cambios);
  });
  let texto = `Editó el gasto «${textoDe(viejo.concepto)}» (${dinero(viejo.monto)})`;
  if (cambios.monto !== undefined && num(cambios.monto) !== num(viejo.monto)) texto += ` → ${dinero(cambios.monto)}`;
  registrarBitacora('gasto', texto);
}

export function eliminarGasto(id: string): void {
  const viejo = registroActual()?.gastos.find((g) => g?.id === id);
  if (!viejo) return;
  mutar((x) => {
    x.gastos = x.gastos.filter((g) => g?.id !== id);
  });
  registrarBitacora('gasto', `Borró el gasto «${textoDe(viejo.concepto)}» (${dinero(viejo.monto)})`);
}

/** The dialog's checks, in order: null when the expense may be saved. */
export function revisarGasto(concepto: string, monto: string): string | null {
  if (!concepto.trim()) return 'Ponle el concepto del gasto';
  const n = Number(monto.trim().replace(',', '.'));
  if (!monto.trim() || !Number.isFinite(n) || !(n > 0)) return 'Ponle el monto del gasto';
  return null;
}
