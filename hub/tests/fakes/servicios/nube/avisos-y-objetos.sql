-- Applied after the register's schema: what the project's realtime and storage services stand on.
--
-- Every change of a public table is announced after it commits, with its table, its operation and
-- its primary key only (a notification holds 8,000 bytes; a document may not): the gateway reads
-- the row itself.
create schema if not exists realtime;
revoke all on schema realtime from public;

create or replace function realtime.avisar_cambio() returns trigger
language plpgsql as $$
declare
  fila jsonb := to_jsonb(case when tg_op = 'DELETE' then old else new end);
  llave jsonb := '{}';
  c text;
begin
  foreach c in array tg_argv loop
    llave := llave || jsonb_build_object(c, fila -> c);
  end loop;
  perform pg_notify('velantro_cambios', jsonb_build_object('tabla', tg_table_name, 'op', tg_op, 'llave', llave)::text);
  return null;
end
$$;

-- The register's tables, those with a primary key; the tombstones are read by the hub's pull, not
-- announced.
do $$
declare
  t record;
begin
  for t in
    select c.relname, string_agg(quote_literal(a.attname), ', ' order by a.attnum) as llave
    from pg_class c
    join pg_namespace n on n.oid = c.relnamespace and n.nspname = 'public'
    join pg_index i on i.indrelid = c.oid and i.indisprimary
    join pg_attribute a on a.attrelid = c.oid and a.attnum = any (i.indkey)
    where c.relkind = 'r'
    group by c.relname
  loop
    execute format('drop trigger if exists avisar_cambio on public.%I', t.relname);
    execute format('create trigger avisar_cambio after insert or update or delete on public.%I for each row '
                   'execute function realtime.avisar_cambio(%s)', t.relname, t.llave);
  end loop;
end
$$;

-- The stored files of every bucket; `publica`: readable without a session.
create schema if not exists storage;
revoke all on schema storage from public;
create table if not exists storage.cubetas (nombre text primary key, publica boolean not null);
create table if not exists storage.objetos (
  cubeta text not null references storage.cubetas,
  nombre text not null,
  tipo text not null,
  datos bytea not null,
  creado timestamptz not null default now(),
  primary key (cubeta, nombre)
);
insert into storage.cubetas values ('imagenes', true) on conflict do nothing;
