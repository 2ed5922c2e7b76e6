BEGIN;
SET client_min_messages = warning;
DROP FUNCTION telok.restaura_parametros_no_log(), telok.oculta_parametros_no_log(),
              telok.set_role_identified(text, text), telok.confere_senha_papel(text, text);
DROP TABLE telok.senha_papel;
COMMIT;
-- The role is the cluster's: it goes only when no other database still grants it anything.
DO $$
BEGIN
  DROP ROLE IF EXISTS telok_user;
EXCEPTION WHEN dependent_objects_still_exist THEN
  RAISE WARNING 'telok_user kept: other databases of the cluster still use it';
END
$$;
