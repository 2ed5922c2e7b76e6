SELECT 1 / count(*)::int FROM pg_catalog.pg_trigger WHERE tgname = 'movimento_estoque_saldo_trg';
