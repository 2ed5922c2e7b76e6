\getenv telok_user_password TELOK_USER_PASSWORD
BEGIN;
SET search_path = compat, oracle, pg_catalog, "$user", public;
SET client_min_messages = warning;
-- The application role and its password check. PostgreSQL has no password on
-- SET ROLE, so the password is checked against a bcrypt hash that only the
-- owner can read. Needs the psql variable telok_user_password.

DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = 'telok_user') THEN
    CREATE ROLE telok_user NOLOGIN;
  END IF;
END
$$;

CREATE TABLE telok.senha_papel (
  papel      name PRIMARY KEY,
  senha_hash text NOT NULL
);
REVOKE ALL ON telok.senha_papel FROM PUBLIC;

INSERT INTO telok.senha_papel (papel, senha_hash)
VALUES ('telok_user', public.crypt(:'telok_user_password', public.gen_salt('bf', 8)));

CREATE FUNCTION telok.confere_senha_papel(role_name text, password text) RETURNS boolean
  LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$
  SELECT coalesce((SELECT s.senha_hash = public.crypt(password, s.senha_hash)
                     FROM telok.senha_papel s
                    WHERE s.papel = lower(role_name)), false);
$$;
-- Buyers call it before they take the role, so every login may: it answers yes or no.

-- No SET clause and no SECURITY DEFINER: a function with either would undo the
-- SET ROLE when it returns.
CREATE FUNCTION telok.set_role_identified(role_name text, password text) RETURNS void
  LANGUAGE plpgsql VOLATILE
AS $$
BEGIN
  IF password IS NULL OR NOT telok.confere_senha_papel(role_name, password) THEN
    RAISE EXCEPTION 'TELOK-20001: Senha inválida para o papel % (invalid password for role %).',
      lower(role_name), lower(role_name)
      USING ERRCODE = '28P01';
  END IF;
  EXECUTE pg_catalog.format('SET ROLE %I', lower(role_name));
END
$$;
REVOKE ALL ON FUNCTION telok.set_role_identified(text, text) FROM PUBLIC;

-- With statement logging on, the server log shows the bound values of each statement, the role's
-- password among them. The translation of SET ROLE ... IDENTIFIED BY runs the check between these
-- two, which turn that part of the log off and on again for the transaction only. The setting is
-- a superuser's: SECURITY DEFINER, and no SET clause (it would undo the change on return), so
-- every name is qualified.
CREATE FUNCTION telok.oculta_parametros_no_log() RETURNS void
  LANGUAGE sql VOLATILE SECURITY DEFINER
AS $$
  SELECT pg_catalog.set_config('log_parameter_max_length', '0', true),
         pg_catalog.set_config('log_parameter_max_length_on_error', '0', true);
$$;

CREATE FUNCTION telok.restaura_parametros_no_log() RETURNS void
  LANGUAGE sql VOLATILE SECURITY DEFINER
AS $$
  SELECT pg_catalog.set_config(s.name, s.reset_val, true)
    FROM pg_catalog.pg_settings s
   WHERE s.name IN ('log_parameter_max_length', 'log_parameter_max_length_on_error');
$$;
COMMIT;
