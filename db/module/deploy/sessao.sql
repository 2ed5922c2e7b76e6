BEGIN;
SET search_path = compat, oracle, pg_catalog, "$user", public;
SET client_min_messages = warning;
-- Session hand-off table: the host writes rows over its connection and the
-- module reads and deletes them over the same one. Each connection sees only
-- its own rows; a row is tagged with the backend's pid and start time, so a
-- later backend that reuses the pid does not see rows left behind.

-- SECURITY DEFINER: after SET ROLE the backend's own activity row is no
-- longer visible to the current user.
CREATE FUNCTION telok.session_key() RETURNS text
  LANGUAGE sql STABLE PARALLEL RESTRICTED SECURITY DEFINER SET search_path = pg_catalog, pg_temp
  RETURN (SELECT pg_catalog.pg_backend_pid()::text || '@' || pg_catalog.to_char(a.backend_start, 'YYYYMMDDHH24MISSUS')
            FROM pg_catalog.pg_stat_get_activity(pg_catalog.pg_backend_pid()) a);

CREATE TABLE telok.telok_session_data (
  session_key text          DEFAULT telok.session_key() NOT NULL,
  name        varchar(100)  NOT NULL,
  c_value     varchar(4000),
  n_value     numeric
);
CREATE INDEX telok_session_data_key_ix ON telok.telok_session_data (session_key, n_value);

CREATE VIEW telok.telok_session WITH (security_barrier) AS
  SELECT d.name, d.c_value, d.n_value
    FROM telok.telok_session_data d
   WHERE d.session_key = telok.session_key();

REVOKE ALL ON telok.telok_session_data FROM PUBLIC;

-- Rows of connections that are gone.
CREATE PROCEDURE telok.limpa_telok_session()
  LANGUAGE sql SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$
  DELETE FROM telok.telok_session_data d
   WHERE NOT EXISTS (SELECT 1 FROM pg_catalog.pg_stat_activity a
                      WHERE pg_catalog.split_part(d.session_key, '@', 1) = a.pid::text
                        AND pg_catalog.split_part(d.session_key, '@', 2)
                            = pg_catalog.to_char(a.backend_start, 'YYYYMMDDHH24MISSUS'));
$$;
REVOKE ALL ON PROCEDURE telok.limpa_telok_session() FROM PUBLIC;
COMMIT;
