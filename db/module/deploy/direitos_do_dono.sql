-- The module's objects may belong to a role that is not a superuser. Its SECURITY DEFINER functions
-- then see only what that role may see: another login's connection start (the session key, the
-- clean-up of gone connections) needs pg_read_all_stats, and the log setting needs SET on it
-- (db/install-module checks both). Without them they stop with a message instead of handing out a
-- NULL key or taking live connections for gone ones.
BEGIN;
SET client_min_messages = warning;

CREATE FUNCTION telok.sem_leitura_de_sessoes() RETURNS void
  LANGUAGE plpgsql STABLE SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
  RAISE EXCEPTION 'o dono dos objetos do módulo (%) não lê as conexões dos outros logins', current_user
    USING ERRCODE = '42501',
          HINT = pg_catalog.format('GRANT pg_read_all_stats TO %I', current_user);
END
$$;
REVOKE ALL ON FUNCTION telok.sem_leitura_de_sessoes() FROM PUBLIC;

CREATE OR REPLACE FUNCTION telok.session_key() RETURNS text
  LANGUAGE plpgsql STABLE PARALLEL RESTRICTED SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
  chave text;
BEGIN
  SELECT pg_catalog.pg_backend_pid()::text || '@' || pg_catalog.to_char(a.backend_start, 'YYYYMMDDHH24MISSUS')
    INTO chave
    FROM pg_catalog.pg_stat_get_activity(pg_catalog.pg_backend_pid()) a;
  IF chave IS NULL THEN
    PERFORM telok.sem_leitura_de_sessoes();
  END IF;
  RETURN chave;
END
$$;

CREATE OR REPLACE PROCEDURE telok.limpa_telok_session()
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
  IF NOT (SELECT r.rolsuper FROM pg_catalog.pg_roles r WHERE r.rolname = current_user)
     AND NOT pg_catalog.pg_has_role(current_user, 'pg_read_all_stats', 'USAGE') THEN
    PERFORM telok.sem_leitura_de_sessoes();
  END IF;
  DELETE FROM telok.telok_session_data d
   WHERE NOT EXISTS (SELECT 1 FROM pg_catalog.pg_stat_activity a
                      WHERE pg_catalog.split_part(d.session_key, '@', 1) = a.pid::text
                        AND pg_catalog.split_part(d.session_key, '@', 2)
                            = pg_catalog.to_char(a.backend_start, 'YYYYMMDDHH24MISSUS'));
END
$$;
COMMIT;
