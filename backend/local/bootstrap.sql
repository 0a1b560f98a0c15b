-- What the hosted backend already provides, for a plain PostgreSQL 15: the
-- API roles, the auth schema with its users, auth.uid() and friends reading
-- the request's JWT claims, and the default privileges that hand every new
-- table in public to the API roles. The migrations then run unchanged.
-- Safe to run again on a database that has it.

do $$
begin
  if not exists (select from pg_roles where rolname = 'anon') then
    create role anon nologin noinherit;
  end if;
  if not exists (select from pg_roles where rolname = 'authenticated') then
    create role authenticated nologin noinherit;
  end if;
  if not exists (select from pg_roles where rolname = 'service_role') then
    create role service_role nologin noinherit bypassrls;
  end if;
end
$$;

create schema if not exists auth;
grant usage on schema auth to anon, authenticated, service_role;
grant usage on schema public to anon, authenticated, service_role;

create table if not exists auth.users (
  id uuid primary key,
  email text not null,
  provider text not null default 'email',
  created_at timestamptz not null default now()
);
create unique index if not exists users_email_key on auth.users (lower(email));

-- Sessions and their refresh tokens, so that a restarted local backend
-- still knows who was signed in.
create table if not exists auth.sessions (
  id uuid primary key,
  user_id uuid not null references auth.users (id) on delete cascade,
  created_at timestamptz not null default now()
);
create table if not exists auth.refresh_tokens (
  token text primary key,
  session_id uuid not null references auth.sessions (id) on delete cascade
);

create or replace function auth.jwt() returns jsonb
  language sql stable
  as $$ select coalesce(nullif(current_setting('request.jwt.claims', true), ''), '{}')::jsonb $$;

create or replace function auth.uid() returns uuid
  language sql stable
  as $$ select nullif(auth.jwt() ->> 'sub', '')::uuid $$;

create or replace function auth.role() returns text
  language sql stable
  as $$ select nullif(auth.jwt() ->> 'role', '') $$;

grant execute on function auth.jwt(), auth.uid(), auth.role() to anon, authenticated, service_role;

-- The hosted backend's defaults: what the migration owner creates in public
-- is granted to the API roles, unless a migration revokes it.
alter default privileges in schema public grant all on tables to anon, authenticated, service_role;
alter default privileges in schema public grant all on sequences to anon, authenticated, service_role;
alter default privileges in schema public grant all on functions to anon, authenticated, service_role;

-- Which migrations this database has had (the hosted backend's tooling keeps its own list).
create table if not exists auth.schema_migrations (
  name text primary key,
  applied_at timestamptz not null default now()
);
