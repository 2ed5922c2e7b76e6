SELECT 1 / (telok.session_key() IS NOT NULL)::int;
SELECT 1 / count(*)::int FROM pg_catalog.pg_proc WHERE proname = 'sem_leitura_de_sessoes';
