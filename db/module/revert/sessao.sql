BEGIN;
SET client_min_messages = warning;
DROP PROCEDURE telok.limpa_telok_session();
DROP VIEW telok.telok_session;
DROP TABLE telok.telok_session_data;
DROP FUNCTION telok.session_key();
COMMIT;
