// Timing helpers of the benchmark pages.

/** Resolves on a fresh task, after whatever the last step left queued. */
export const tarea = () =>
  new Promise<void>((ok) => {
    const c = new MessageChannel();
    c.port1.onmessage = () => ok();
    c.port2.postMessage(0);
  });

/** Mean milliseconds of `paso` over `veces` runs in a row (the browser's clock is coarse, 0.1 ms). */
export async function medir(veces: number, paso: () => void): Promise<number> {
  await tarea();
  const t0 = performance.now();
  for (let i = 0; i < veces; i++) paso();
  return (performance.now() - t0) / veces;
}
