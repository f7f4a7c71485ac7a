// The page's entry: fonts and style sheet bundled as hashed assets, then the root in strict mode.
import '@fontsource-variable/manrope';
import '@fontsource-variable/fraunces';
import './marco/estilos.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { Aplicacion } from './marco/Aplicacion';

// The browser tests' probe: a separate chunk that only the e2e build has (the condition is constant).
if (import.meta.env.MODE === 'e2e') void import('./sonda');

const raiz = document.getElementById('root');
if (raiz) {
  createRoot(raiz).render(
    <StrictMode>
      <Aplicacion />
    </StrictMode>,
  );
}
