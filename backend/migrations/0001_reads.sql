-- Reads kept on the backend, so that every computer of a user has them.
--
-- Each row belongs to the user whose token wrote it; row-level security
-- keeps every request to its own user's rows. Rows are never deleted: a
-- deletion is a tombstone (deleted = true) that is pulled like any change.
--
-- The sync cursor is handed out by a trigger inside the writing
-- transaction, under a lock on the user's row in private.sync_writers that
-- is held until that transaction ends: one user's writers take their cursors
-- one transaction after the other and commit in cursor order, so a pull that
-- has seen cursor N can never later find a committed row below N. (A
-- timestamp or a sequence without the lock is handed out before commit and
-- breaks this; the transaction-id scheme would hold back every user's pulls
-- behind the oldest transaction anywhere in the database.) The numbers come
-- from one sequence: the lock is taken once per transaction, while bumping a
-- counter row for every row written would pile up row versions in a large
-- transaction and make it quadratic.
--
-- A write names the cursor of the row as its writer last pulled it
-- (base_cursor); when the row has changed since, the trigger refuses the
-- write with SQLSTATE PT409, which the data API answers with 409.

create schema if not exists private;
revoke all on schema private from public;

create table private.sync_writers (
  user_id uuid primary key
);
create sequence private.sync_cursor;

create table public.reads (
  user_id uuid not null default auth.uid(),
  id uuid not null,
  record jsonb not null,
  changed_at timestamptz not null default now(),
  device text not null default '',
  deleted boolean not null default false,
  cursor bigint not null default 0,
  base_cursor bigint,
  primary key (user_id, id)
);
create unique index reads_user_cursor on public.reads (user_id, cursor);

-- The catalogs, one row per user, in the export's field names.
create table public.catalogs (
  user_id uuid primary key default auth.uid(),
  player_type_catalog jsonb not null default '[]',
  phrase_tag_catalog jsonb not null default '[]',
  enabled_flag_colors jsonb not null default '[]',
  changed_at timestamptz not null default now(),
  device text not null default '',
  cursor bigint not null default 0,
  base_cursor bigint
);
create index catalogs_user_cursor on public.catalogs (user_id, cursor);

-- Runs with the owner's rights (the API roles cannot reach the counters),
-- in a schema the data API does not expose, with an empty search path.
create function private.stamp_change() returns trigger
  language plpgsql
  security definer
  set search_path = ''
as $$
begin
  if tg_op = 'UPDATE' and new.base_cursor is distinct from old.cursor then
    raise exception 'The row has changed since it was pulled'
      using errcode = 'PT409',
            detail = format('The row is at cursor %s; the write was based on %s.', old.cursor, coalesce(new.base_cursor::text, 'none')),
            hint = 'Pull the row, merge, and write again.';
  end if;
  insert into private.sync_writers (user_id) values (new.user_id) on conflict do nothing;
  perform 1 from private.sync_writers where user_id = new.user_id for update;
  new.cursor := nextval('private.sync_cursor');
  return new;
end
$$;
revoke all on function private.stamp_change() from public;

create trigger stamp_change before insert or update on public.reads
  for each row execute function private.stamp_change();
create trigger stamp_change before insert or update on public.catalogs
  for each row execute function private.stamp_change();

-- The hosted backend grants new tables to anon and authenticated: anon gets
-- nothing, and authenticated no delete (deletions are tombstones).
revoke all on public.reads, public.catalogs from anon, authenticated;
grant select, insert, update on public.reads, public.catalogs to authenticated;

alter table public.reads enable row level security;
alter table public.reads force row level security;
alter table public.catalogs enable row level security;
alter table public.catalogs force row level security;

-- (select auth.uid()) is evaluated once per statement, not once per row.
create policy reads_select on public.reads for select to authenticated
  using (user_id = (select auth.uid()));
create policy reads_insert on public.reads for insert to authenticated
  with check (user_id = (select auth.uid()));
create policy reads_update on public.reads for update to authenticated
  using (user_id = (select auth.uid()))
  with check (user_id = (select auth.uid()));

create policy catalogs_select on public.catalogs for select to authenticated
  using (user_id = (select auth.uid()));
create policy catalogs_insert on public.catalogs for insert to authenticated
  with check (user_id = (select auth.uid()));
create policy catalogs_update on public.catalogs for update to authenticated
  using (user_id = (select auth.uid()))
  with check (user_id = (select auth.uid()));

-- One page of the caller's changes past a cursor, oldest first. Security
-- invoker: the policies above still decide what it returns.
create function public.pull_reads(after bigint default 0, max_rows integer default 500)
  returns setof public.reads
  language sql
  stable
  security invoker
  set search_path = ''
as $$
  select * from public.reads
   where user_id = (select auth.uid()) and cursor > after
   order by cursor
   limit least(greatest(max_rows, 1), 1000)
$$;
revoke all on function public.pull_reads(bigint, integer) from public, anon;
grant execute on function public.pull_reads(bigint, integer) to authenticated;
