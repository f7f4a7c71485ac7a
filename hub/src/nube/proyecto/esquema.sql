-- The register's cloud project: the 28 document tables, the tombstones of deleted rows and who
-- may reach them. Applied once to a new project (and again safely: every step checks first).
--
-- Every table: id, the JSON document, and the time of its last write, set here by the database
-- (a client sends only id and datos). Every row written by one statement gets the same time
-- (now() is the transaction's start), so readers page on (actualizado, id), never on time alone.

create or replace function public.poner_actualizado() returns trigger
language plpgsql as $$
begin
  new.actualizado := now();
  return new;
end
$$;

create table if not exists public.borrados (
  tabla text not null,
  fila text not null,
  hora timestamptz not null default now()
);
create index if not exists borrados_orden on public.borrados (hora, tabla, fila);

-- Runs with the owner's rights: clients may read the tombstones but never write them.
create or replace function public.anotar_borrado() returns trigger
language plpgsql security definer set search_path = public as $$
begin
  insert into public.borrados (tabla, fila, hora) values (tg_table_name, old.id, now());
  return old;
end
$$;

do $$
declare
  t text;
begin
  foreach t in array array[
    'ajustes', 'turnos', 'cortes', 'empleados', 'estaciones', 'categorias', 'productos', 'insumos', 'promos',
    'secciones', 'mesas', 'cuentas', 'lineas', 'pedidos', 'eventos', 'gastos', 'checadas', 'jornadas', 'facturas',
    'seccionesInventario', 'proveedores', 'compras', 'ordenesCompra', 'equivalencias', 'clientes', 'reservaciones',
    'declaraciones', 'bitacora']
  loop
    execute format('create table if not exists public.%I (id text primary key, datos jsonb not null, '
                   'actualizado timestamptz not null default now())', t);
    execute format('create index if not exists %I on public.%I (actualizado, id)', t || '_orden', t);
    execute format('drop trigger if exists poner_actualizado on public.%I', t);
    execute format('create trigger poner_actualizado before insert or update on public.%I '
                   'for each row execute function public.poner_actualizado()', t);
    execute format('drop trigger if exists anotar_borrado on public.%I', t);
    execute format('create trigger anotar_borrado after delete on public.%I '
                   'for each row execute function public.anotar_borrado()', t);
    execute format('alter table public.%I enable row level security', t);
    execute format('drop policy if exists registro on public.%I', t);
    execute format('create policy registro on public.%I for all to authenticated using (true) with check (true)', t);
    execute format('revoke all on public.%I from anon', t);
    execute format('grant select, insert, update, delete on public.%I to authenticated', t);
  end loop;
end
$$;

alter table public.borrados enable row level security;
drop policy if exists leer on public.borrados;
create policy leer on public.borrados for select to authenticated using (true);
revoke all on public.borrados from anon, authenticated;
grant select on public.borrados to authenticated;
revoke all on function public.anotar_borrado() from public, anon, authenticated;

-- The shift close, in the caller's own rights and in one transaction: the cut is stored under its
-- id (a second close of the same cut fails on that key, which the register reads as done), the
-- shift's tables are emptied and the tables freed as the register frees them. A table is
-- rewritten only when someone still holds it open, so a close does not give every row of `mesas`
-- a new time for every register to pull again. Deletes, not truncate: each leaves its tombstone.
create or replace function public.cerrar_turno(corte jsonb) returns void
language plpgsql security invoker set search_path = public as $$
begin
  insert into public.cortes (id, datos) values (corte ->> 'id', corte);
  delete from public.pedidos;
  delete from public.lineas;
  delete from public.cuentas;
  delete from public.eventos;
  delete from public.checadas;
  delete from public.turnos;
  delete from public.mesas where datos -> 'guardada' = 'false'::jsonb;
  update public.mesas set datos = jsonb_set(datos, '{abiertaPor}', 'null'::jsonb)
   where jsonb_typeof(datos) = 'object' and datos ? 'abiertaPor' and datos -> 'abiertaPor' <> 'null'::jsonb;
end
$$;
revoke all on function public.cerrar_turno(jsonb) from public, anon;
grant execute on function public.cerrar_turno(jsonb) to authenticated;
