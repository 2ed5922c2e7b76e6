SELECT name, c_value, n_value FROM telok.telok_session WHERE false;
SELECT 1 / (telok.session_key() IS NOT NULL)::int;
