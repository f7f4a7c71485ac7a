// Entry module: for now a placeholder root; the application shell replaces it.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';

function Inicio() {
  return <main>Velantro</main>;
}

const raiz = document.getElementById('raiz');
if (raiz) {
  createRoot(raiz).render(
    <StrictMode>
      <Inicio />
    </StrictMode>,
  );
}
