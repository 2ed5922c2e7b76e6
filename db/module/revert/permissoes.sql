BEGIN;
SET client_min_messages = warning;
REVOKE ALL ON ALL TABLES IN SCHEMA telok_mat, telok_ven, telok_pcp, telok_fis, telok_rh FROM telok_user;
REVOKE ALL ON ALL SEQUENCES IN SCHEMA telok_mat FROM telok_user;
REVOKE ALL ON ALL FUNCTIONS IN SCHEMA telok_mat FROM telok_user;
REVOKE ALL ON ALL ROUTINES IN SCHEMA telok_mat__pkg_saldo_estoque FROM telok_user;
REVOKE ALL ON SCHEMA telok, telok_mat, telok_ven, telok_pcp, telok_fis, telok_rh, telok_mat__pkg_saldo_estoque, oracle
  FROM telok_user;
REVOKE USAGE ON SCHEMA telok FROM PUBLIC;
COMMIT;
