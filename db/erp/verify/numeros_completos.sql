SELECT 1 / count(*)::int FROM pg_catalog.pg_trigger WHERE tgname = 'numeros_completos_trg';
