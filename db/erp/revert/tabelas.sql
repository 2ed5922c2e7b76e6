BEGIN;
SET client_min_messages = warning;
DROP SCHEMA telok, telok_mat, telok_ven, telok_pcp, telok_fis, telok_rh CASCADE;
COMMIT;
