BEGIN;
SET client_min_messages = warning;
CREATE OR REPLACE FUNCTION telok.session_key() RETURNS text
  LANGUAGE sql STABLE PARALLEL RESTRICTED SECURITY DEFINER SET search_path = pg_catalog, pg_temp
  RETURN (SELECT pg_catalog.pg_backend_pid()::text || '@' || pg_catalog.to_char(a.backend_start, 'YYYYMMDDHH24MISSUS')
            FROM pg_catalog.pg_stat_get_activity(pg_catalog.pg_backend_pid()) a);
CREATE OR REPLACE PROCEDURE telok.limpa_telok_session()
  LANGUAGE sql SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$
  DELETE FROM telok.telok_session_data d
   WHERE NOT EXISTS (SELECT 1 FROM pg_catalog.pg_stat_activity a
                      WHERE pg_catalog.split_part(d.session_key, '@', 1) = a.pid::text
                        AND pg_catalog.split_part(d.session_key, '@', 2)
                            = pg_catalog.to_char(a.backend_start, 'YYYYMMDDHH24MISSUS'));
$$;
DROP FUNCTION telok.sem_leitura_de_sessoes();
COMMIT;
