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
REVOKE ALL ON FUNCTION telok.confere_senha_papel(text, text) FROM PUBLIC;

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
