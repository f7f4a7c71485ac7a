// The page's entry: fonts and style sheet bundled as hashed assets, then the root in strict mode.
import '@fontsource-variable/manrope';
import '@fontsource-variable/fraunces';
import './marco/estilos.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { idiomaGuardado, ponerIdioma } from './marco/idioma';
import { Raiz } from './pantallas';
// The log listens for entries to Administración from the first screen on.
import './bitacora/bitacora';

// The browser tests' probe: a separate chunk that only the e2e build has (the condition is constant).
if (import.meta.env.MODE === 'e2e') void import('./sonda');

const raiz = document.getElementById('root');
if (raiz) {
  createRoot(raiz).render(
    <StrictMode>
      <Raiz />
    </StrictMode>,
  );
}

// English or French over the Spanish page, when chosen on this device.
const idioma = idiomaGuardado();
if (idioma !== 'es') void ponerIdioma(idioma);

// Where the browser has service workers (not on a LAN tablet's plain http), after the page has loaded.
const trabajadores = (navigator as Partial<Navigator>).serviceWorker;
if (trabajadores) {
  window.addEventListener('load', () => {
    trabajadores.register('/sw.js').catch(() => undefined);
  });
}
