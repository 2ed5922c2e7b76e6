SELECT 1 / count(*)::int FROM pg_catalog.pg_class
 WHERE oid = 'telok_mat.solicitacao_compra'::regclass AND relrowsecurity;
SELECT 1 / count(*)::int FROM pg_catalog.pg_proc
 WHERE oid = 'telok.oculta_parametros_no_log()'::regprocedure AND proconfig IS NOT NULL;
