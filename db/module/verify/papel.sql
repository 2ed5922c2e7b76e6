SELECT 1 / count(*)::int FROM pg_catalog.pg_roles WHERE rolname = 'telok_user';
SELECT 1 / count(*)::int FROM telok.senha_papel WHERE papel = 'telok_user';
