BEGIN;
SET client_min_messages = warning;
DO $do$
DECLARE
  t regclass;
BEGIN
  FOR t IN SELECT tgrelid::regclass FROM pg_catalog.pg_trigger WHERE tgname = 'numeros_completos_trg' LOOP
    EXECUTE format('DROP TRIGGER numeros_completos_trg ON %s', t);
    EXECUTE format('DROP FUNCTION %s__numeros_completos()', t);
  END LOOP;
END
$do$;
COMMIT;
