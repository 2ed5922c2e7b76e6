SELECT 1 / (pg_catalog.format_type(a.atttypid, NULL) = 'bigint')::int
  FROM pg_catalog.pg_attribute a
 WHERE a.attrelid = 'telok_mat.solicitacao_aberta'::regclass AND a.attname = 'codigo_material';
SELECT 'telok_mat.custo_medio(bigint, oracle.date, bigint)'::regprocedure;
