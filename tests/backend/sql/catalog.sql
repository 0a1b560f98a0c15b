-- Every table in public keeps to the rules of the data API: row-level
-- security enabled and forced, policies for its commands, nothing granted to
-- anon, auth.uid() wrapped in a subselect, no view or function that runs
-- with its owner's rights. A table added without them fails here.
begin;
create schema tap;
create extension pgtap schema tap;
set local search_path = tap, public;
select plan(6);

select is_empty($$
  select c.relname::text from pg_class c
   where c.relnamespace = 'public'::regnamespace and c.relkind in ('r', 'p')
     and not (c.relrowsecurity and c.relforcerowsecurity) $$,
  'every table in public has row-level security enabled and forced');

select is_empty($$
  select c.relname::text from pg_class c
   where c.relnamespace = 'public'::regnamespace and c.relkind in ('r', 'p')
     and not exists (select from pg_policies p where p.schemaname = 'public' and p.tablename = c.relname) $$,
  'every table in public has policies');

select is_empty($$
  select p.tablename || '.' || p.policyname from pg_policies p
   where p.schemaname = 'public'
     and replace(coalesce(p.qual, '') || coalesce(p.with_check, ''), '( SELECT auth.uid() AS uid)', '') like '%auth.uid()%' $$,
  'every policy evaluates auth.uid() once per statement');

select is_empty($$
  select table_name::text from information_schema.role_table_grants
   where grantee = 'anon' and table_schema = 'public' $$,
  'anon holds no privilege on a table in public');

select is_empty($$
  select c.relname::text from pg_class c
   where c.relnamespace = 'public'::regnamespace and c.relkind in ('v', 'm')
     and not coalesce(c.reloptions @> array['security_invoker=true'], false) $$,
  'every view in public runs with the caller''s rights');

select is_empty($$
  select p.proname::text from pg_proc p
   where p.pronamespace = 'public'::regnamespace and p.prosecdef $$,
  'no function in public runs with its owner''s rights');

select * from finish(true);
rollback;
