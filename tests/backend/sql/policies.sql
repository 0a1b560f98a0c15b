-- Row-level security of the reads and catalogs, with two users' claims, as
-- the role the data API uses. Runs in one transaction that is rolled back.
begin;
create schema tap;
create extension pgtap schema tap;
grant usage on schema tap to anon, authenticated;
grant execute on all functions in schema tap to anon, authenticated;
set local search_path = tap, public;
select plan(27);

-- A's rows, written as A.
set local role authenticated;
select set_config('request.jwt.claims', '{"sub":"aaaaaaaa-0000-4000-8000-000000000001","role":"authenticated"}', true);
select lives_ok($$ insert into reads (id, record, device) values
    ('10000000-0000-4000-8000-000000000001', '{"name":"Ann","note":"tight"}', 'a-laptop'),
    ('10000000-0000-4000-8000-000000000002', '{"name":"Bob","note":"loose"}', 'a-laptop') $$,
  'A writes two reads');
select lives_ok($$ insert into catalogs (player_type_catalog, device) values ('[{"name":"Fish"}]', 'a-laptop') $$,
  'A writes its catalogs');
select results_eq($$ select count(*)::int from reads $$, array[2], 'A sees its two reads');
select results_eq($$ select distinct user_id::text from reads $$, array['aaaaaaaa-0000-4000-8000-000000000001'],
  'the owner comes from the token, not the row');

-- B sees, changes and deletes none of them, and cannot write as A.
select set_config('request.jwt.claims', '{"sub":"bbbbbbbb-0000-4000-8000-000000000002","role":"authenticated"}', true);
select is_empty($$ select * from reads $$, 'B reads none of A''s reads');
select is_empty($$ select * from catalogs $$, 'B reads none of A''s catalogs');
select is_empty($$ select * from pull_reads(0, 1000) $$, 'B pulls none of A''s reads');
select is_empty($$ update reads set record = '{"name":"Mallory"}' returning id $$, 'B''s update changes none of A''s reads');
select is_empty($$ update catalogs set phrase_tag_catalog = '[]' returning user_id $$, 'B''s update changes none of A''s catalogs');
select throws_ok($$ delete from reads $$, '42501', 'permission denied for table reads', 'no one deletes: deletions are tombstones');
select throws_ok($$ delete from catalogs $$, '42501', 'permission denied for table catalogs', 'no one deletes catalogs');
select throws_ok($$ insert into reads (user_id, id, record) values
    ('aaaaaaaa-0000-4000-8000-000000000001', '10000000-0000-4000-8000-000000000009', '{}') $$,
  '42501', 'new row violates row-level security policy for table "reads"', 'B cannot insert a read owned by A');
select throws_ok($$ insert into reads (user_id, id, record, base_cursor) values
    ('aaaaaaaa-0000-4000-8000-000000000001', '10000000-0000-4000-8000-000000000001', '{"name":"Mallory"}', 1)
    on conflict (user_id, id) do update set record = excluded.record, base_cursor = excluded.base_cursor $$,
  '42501', NULL, 'B cannot overwrite A''s read through an upsert');
select throws_ok($$ insert into catalogs (user_id) values ('aaaaaaaa-0000-4000-8000-000000000001') $$,
  '42501', NULL, 'B cannot write catalogs owned by A');
select lives_ok($$ insert into reads (id, record) values ('10000000-0000-4000-8000-000000000001', '{"name":"Own"}') $$,
  'B may use the same record id as A: the key includes the owner');
select throws_ok($$ update reads set user_id = 'aaaaaaaa-0000-4000-8000-000000000001', base_cursor = cursor $$,
  '42501', NULL, 'B cannot hand its row to A');
select throws_ok($$ select * from private.sync_writers $$, '42501', NULL, 'the writers'' locks are out of reach');

-- Without a token (anon) nothing at all.
reset role;
set local role anon;
select set_config('request.jwt.claims', '{"role":"anon"}', true);
select throws_ok($$ select * from reads $$, '42501', NULL, 'anon cannot read reads');
select throws_ok($$ select * from catalogs $$, '42501', NULL, 'anon cannot read catalogs');
select throws_ok($$ select * from pull_reads(0, 10) $$, '42501', NULL, 'anon cannot pull');

-- A's rows are as A wrote them; the cursor is the server's, tombstones pull like changes.
reset role;
set local role authenticated;
select set_config('request.jwt.claims', '{"sub":"aaaaaaaa-0000-4000-8000-000000000001","role":"authenticated"}', true);
select results_eq($$ select record ->> 'name' from reads order by cursor $$, array['Ann', 'Bob'], 'A''s reads are untouched');
select lives_ok($$ insert into reads (id, record, cursor) values ('10000000-0000-4000-8000-000000000003', '{"name":"Cy"}', 999999) $$,
  'a client-chosen cursor is accepted');
select results_eq($$ select cursor < 999999 from reads where id = '10000000-0000-4000-8000-000000000003' $$, array[true],
  'but the server assigns the cursor');
select throws_ok($$ update reads set deleted = true, base_cursor = cursor - 1 where id = '10000000-0000-4000-8000-000000000001' $$,
  'PT409', 'The row has changed since it was pulled', 'a write based on an old cursor is refused');
select throws_ok($$ update reads set deleted = true where id = '10000000-0000-4000-8000-000000000001' $$,
  'PT409', NULL, 'a write that names no cursor is refused');
select lives_ok($$ update reads set deleted = true, base_cursor = cursor where id = '10000000-0000-4000-8000-000000000001' $$,
  'a write based on the current cursor goes through');
select results_eq($$ select id::text from pull_reads((select max(cursor) from reads where id <> '10000000-0000-4000-8000-000000000001'), 10) where deleted $$,
  array['10000000-0000-4000-8000-000000000001'], 'the tombstone is pulled past the last cursor');

select * from finish(true);
rollback;
