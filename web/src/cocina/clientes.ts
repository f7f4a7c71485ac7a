// The customer file and the reservation book are drawn by a folder above the floor's: the screen
// descriptor hands them in here, for the delivery dialog and the dining room's reservations.
import { createContext, type ComponentType } from 'react';

export interface ClienteElegido {
  id: string;
  nombre: string;
  telefono: string;
  direcciones?: { texto: string; referencias: string }[];
}

export interface MontajesClientes {
  SelectorCliente?: ComponentType<{
    valor: string | null;
    alElegir: (c: ClienteElegido | null) => void;
    origen: 'domicilio';
  }>;
  Reservaciones?: ComponentType<{ alAbrirMesa: (mesaId: string) => void; compacta: true }>;
}

export const ClientesContexto = createContext<MontajesClientes>({});
