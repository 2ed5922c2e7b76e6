BEGIN;
SET client_min_messages = warning;
DROP TRIGGER movimento_estoque_saldo_trg ON telok_mat.movimento_estoque;
DROP FUNCTION telok_mat.movimento_estoque_saldo();
DROP SCHEMA telok_mat__pkg_saldo_estoque CASCADE;
COMMIT;
