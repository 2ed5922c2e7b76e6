BEGIN;
SET client_min_messages = warning;
DROP SCHEMA compat CASCADE;
COMMIT;
