// The window test's page: it reports what it sees through the desktop commands, into files of
// the exports folder that the test reads.
'use strict';

const escritorio = () => window.velantroEscritorio;

async function guardar(nombre, valor) {
  const texto = JSON.stringify(valor);
  const datos = btoa(String.fromCharCode(...new TextEncoder().encode(texto)));
  return escritorio().invocar('guardar_archivo', { nombre, datos });
}

async function resultado(promesa) {
  try {
    return { ok: await promesa };
  } catch (e) {
    return { error: String(e) };
  }
}

// After the first paint: the websocket the test sees in /api/info.
requestAnimationFrame(() =>
  requestAnimationFrame(() => {
    window.conexion = new WebSocket(`ws://${location.host}/ws?aparato=caja-prueba`);
    // The notice every device gets before an update is installed.
    window.conexion.addEventListener('message', (m) => {
      const evento = JSON.parse(m.data);
      if (evento.t === 'aviso') guardar('aviso.json', evento);
    });
  }));

window.addEventListener('velantro-enlace', (e) => {
  document.getElementById('estado').textContent = e.detail;
  guardar('enlace.json', { enlace: e.detail });
});

window.addEventListener('load', async () => {
  if (!escritorio()) {
    document.getElementById('estado').textContent = 'sin puente';
    return;
  }
  const e = escritorio();
  const informe = {
    info: await resultado(e.invocar('info_caja', {})),
    desconocido: await resultado(e.invocar('abrir_terminal', {})),
    sinArgumentos: await resultado(e.invocar('guardar_archivo', { nombre: 'a.csv' })),
    tipo: await resultado(e.invocar('guardar_archivo', { nombre: 'foto.jpeg', datos: 'aG9sYQ==' })),
    cual: await resultado(e.invocar('abrir_carpeta', { cual: 'Respaldos' })),
  };
  informe.guardado = await resultado(guardar('../../informe.json', informe));
  document.getElementById('estado').textContent = 'listo';
  // A foreign link leaves for the system's browser; the page stays.
  document.getElementById('externo').click();
});
