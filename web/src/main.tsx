// The page's entry: fonts and style sheet bundled as hashed assets, then the root in strict mode.
import '@fontsource-variable/manrope';
import '@fontsource-variable/fraunces';
import './marco/estilos.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { Aplicacion } from './marco/Aplicacion';
// The log listens for entries to Administración from the first screen on.
import './bitacora/bitacora';

const raiz = document.getElementById('root');
if (raiz) {
  createRoot(raiz).render(
    <StrictMode>
      <Aplicacion />
    </StrictMode>,
  );
}
