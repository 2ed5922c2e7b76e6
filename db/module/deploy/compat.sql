BEGIN;
SET search_path = compat, oracle, pg_catalog, "$user", public;
SET client_min_messages = warning;
-- Oracle behaviours that orafce leaves out. The schema comes first in the
-- search_path, so exact-type overloads here win over orafce and pg_catalog.
-- Bodies are fully qualified: they run the same whatever the caller's path.

CREATE SCHEMA compat;
GRANT USAGE ON SCHEMA compat TO PUBLIC;

-- TRUNC/ROUND of a DATE keep the DATE type (orafce returns timestamp, which
-- then loses the date arithmetic below).
CREATE FUNCTION compat.trunc(d oracle.date) RETURNS oracle.date
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
  RETURN pg_catalog.date_trunc('day', d::timestamp)::oracle.date;

CREATE FUNCTION compat.trunc(d oracle.date, fmt text) RETURNS oracle.date
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
  RETURN oracle.trunc(d::timestamp, fmt)::oracle.date;

CREATE FUNCTION compat.round(d oracle.date) RETURNS oracle.date
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
  RETURN oracle.round(d::timestamp)::oracle.date;

CREATE FUNCTION compat.round(d oracle.date, fmt text) RETURNS oracle.date
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
  RETURN oracle.round(d::timestamp, fmt)::oracle.date;

-- ADD_MONTHS with any numeric month count (Oracle drops the fraction); the
-- time of day is kept and month ends stay month ends, as in Oracle.
CREATE FUNCTION compat.add_months(d oracle.date, n numeric) RETURNS oracle.date
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
  RETURN (oracle.add_months(d::pg_catalog.date, pg_catalog.trunc(n)::integer)
          + (d::timestamp - pg_catalog.date_trunc('day', d::timestamp)))::oracle.date;

CREATE FUNCTION compat.add_months(d oracle.date, n integer) RETURNS oracle.date
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
  RETURN compat.add_months(d, n::numeric);

CREATE FUNCTION compat.add_months(d oracle.date, n double precision) RETURNS oracle.date
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
  RETURN compat.add_months(d, n::numeric);

-- DATE +/- number of days (fractions are hours, minutes, seconds).
CREATE FUNCTION compat.date_plus_days(d oracle.date, n numeric) RETURNS oracle.date
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
  RETURN (d::timestamp + pg_catalog.make_interval(secs => (n * 86400)::double precision))::oracle.date;

CREATE FUNCTION compat.date_minus_days(d oracle.date, n numeric) RETURNS oracle.date
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
  RETURN compat.date_plus_days(d, -n);

CREATE FUNCTION compat.days_plus_date(n numeric, d oracle.date) RETURNS oracle.date
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
  RETURN compat.date_plus_days(d, n);

-- DATE - DATE is a number of days. Only the exact oracle.date pair is
-- overloaded: timestamp - timestamp must stay an interval for orafce.
CREATE FUNCTION compat.date_diff_days(a oracle.date, b oracle.date) RETURNS numeric
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
  RETURN pg_catalog.trim_scale(pg_catalog.round(pg_catalog.date_part('epoch', a::timestamp - b::timestamp)::numeric / 86400, 10));

CREATE OPERATOR compat.+ (LEFTARG = oracle.date, RIGHTARG = numeric, FUNCTION = compat.date_plus_days, COMMUTATOR = OPERATOR(compat.+));
CREATE OPERATOR compat.+ (LEFTARG = numeric, RIGHTARG = oracle.date, FUNCTION = compat.days_plus_date, COMMUTATOR = OPERATOR(compat.+));
CREATE OPERATOR compat.- (LEFTARG = oracle.date, RIGHTARG = numeric, FUNCTION = compat.date_minus_days);
CREATE OPERATOR compat.- (LEFTARG = oracle.date, RIGHTARG = oracle.date, FUNCTION = compat.date_diff_days);

-- Integer and float day counts go through numeric.
CREATE FUNCTION compat.date_plus_days(d oracle.date, n integer) RETURNS oracle.date
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE RETURN compat.date_plus_days(d, n::numeric);
CREATE FUNCTION compat.date_minus_days(d oracle.date, n integer) RETURNS oracle.date
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE RETURN compat.date_plus_days(d, -n::numeric);
CREATE FUNCTION compat.days_plus_date(n integer, d oracle.date) RETURNS oracle.date
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE RETURN compat.date_plus_days(d, n::numeric);
CREATE FUNCTION compat.date_plus_days(d oracle.date, n double precision) RETURNS oracle.date
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE RETURN compat.date_plus_days(d, n::numeric);
CREATE FUNCTION compat.date_minus_days(d oracle.date, n double precision) RETURNS oracle.date
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE RETURN compat.date_plus_days(d, -n::numeric);
CREATE FUNCTION compat.days_plus_date(n double precision, d oracle.date) RETURNS oracle.date
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE RETURN compat.date_plus_days(d, n::numeric);

CREATE OPERATOR compat.+ (LEFTARG = oracle.date, RIGHTARG = integer, FUNCTION = compat.date_plus_days, COMMUTATOR = OPERATOR(compat.+));
CREATE OPERATOR compat.+ (LEFTARG = integer, RIGHTARG = oracle.date, FUNCTION = compat.days_plus_date, COMMUTATOR = OPERATOR(compat.+));
CREATE OPERATOR compat.- (LEFTARG = oracle.date, RIGHTARG = integer, FUNCTION = compat.date_minus_days);
CREATE OPERATOR compat.+ (LEFTARG = oracle.date, RIGHTARG = double precision, FUNCTION = compat.date_plus_days, COMMUTATOR = OPERATOR(compat.+));
CREATE OPERATOR compat.+ (LEFTARG = double precision, RIGHTARG = oracle.date, FUNCTION = compat.days_plus_date, COMMUTATOR = OPERATOR(compat.+));
CREATE OPERATOR compat.- (LEFTARG = oracle.date, RIGHTARG = double precision, FUNCTION = compat.date_minus_days);

-- Implicit conversion of numbers and dates to text, as Oracle does when a
-- search filter applies UPPER/LOWER or LIKE to a number or date column.
-- Numbers print without trailing zeros; dates in the session's date format.
CREATE FUNCTION compat.number_text(n numeric) RETURNS text
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
  RETURN pg_catalog.trim_scale(n)::text;

CREATE FUNCTION compat.date_text(d oracle.date) RETURNS text
  LANGUAGE sql STABLE STRICT PARALLEL SAFE
  RETURN CASE WHEN d::timestamp = pg_catalog.date_trunc('day', d::timestamp)
              THEN pg_catalog.to_char(d::timestamp, 'DD/MM/YYYY')
              ELSE pg_catalog.to_char(d::timestamp, 'DD/MM/YYYY HH24:MI:SS') END;

CREATE FUNCTION compat.upper(n numeric) RETURNS text
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE RETURN compat.number_text(n);
CREATE FUNCTION compat.lower(n numeric) RETURNS text
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE RETURN compat.number_text(n);
CREATE FUNCTION compat.upper(d oracle.date) RETURNS text
  LANGUAGE sql STABLE STRICT PARALLEL SAFE RETURN compat.date_text(d);
CREATE FUNCTION compat.lower(d oracle.date) RETURNS text
  LANGUAGE sql STABLE STRICT PARALLEL SAFE RETURN compat.date_text(d);

CREATE FUNCTION compat.number_like(n numeric, p text) RETURNS boolean
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE RETURN compat.number_text(n) OPERATOR(pg_catalog.~~) p;
CREATE FUNCTION compat.number_not_like(n numeric, p text) RETURNS boolean
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE RETURN compat.number_text(n) OPERATOR(pg_catalog.!~~) p;
CREATE FUNCTION compat.date_like(d oracle.date, p text) RETURNS boolean
  LANGUAGE sql STABLE STRICT PARALLEL SAFE RETURN compat.date_text(d) OPERATOR(pg_catalog.~~) p;
CREATE FUNCTION compat.date_not_like(d oracle.date, p text) RETURNS boolean
  LANGUAGE sql STABLE STRICT PARALLEL SAFE RETURN compat.date_text(d) OPERATOR(pg_catalog.!~~) p;

CREATE OPERATOR compat.~~  (LEFTARG = numeric, RIGHTARG = text, FUNCTION = compat.number_like, NEGATOR = OPERATOR(compat.!~~));
CREATE OPERATOR compat.!~~ (LEFTARG = numeric, RIGHTARG = text, FUNCTION = compat.number_not_like, NEGATOR = OPERATOR(compat.~~));
CREATE OPERATOR compat.~~  (LEFTARG = oracle.date, RIGHTARG = text, FUNCTION = compat.date_like, NEGATOR = OPERATOR(compat.!~~));
CREATE OPERATOR compat.!~~ (LEFTARG = oracle.date, RIGHTARG = text, FUNCTION = compat.date_not_like, NEGATOR = OPERATOR(compat.~~));

-- Comparisons of a number or date with a text value: the text is converted
-- to the column's type (an invalid number or date is an error, as in Oracle).
CREATE FUNCTION compat.text_date(t text) RETURNS oracle.date
  LANGUAGE sql STABLE STRICT PARALLEL SAFE
  RETURN CASE WHEN t OPERATOR(pg_catalog.~) '^\s*[0-9]{4}-' THEN t::timestamp  -- ISO literal
              WHEN pg_catalog.length(pg_catalog.btrim(t)) <= 10
              THEN pg_catalog.to_timestamp(t, 'DD/MM/YYYY')::timestamp
              ELSE pg_catalog.to_timestamp(t, 'DD/MM/YYYY HH24:MI:SS')::timestamp END::oracle.date;

DO $$
DECLARE
  op record;
BEGIN
  FOR op IN SELECT * FROM (VALUES ('=', 'eq', '=', '<>'), ('<>', 'ne', '<>', '='),
                                  ('<', 'lt', '>', '>='), ('<=', 'le', '>=', '>'),
                                  ('>', 'gt', '<', '<='), ('>=', 'ge', '<=', '<')) v(sym, nm, com, neg)
  LOOP
    EXECUTE format('CREATE FUNCTION compat.number_%1$s_text(n numeric, t text) RETURNS boolean
                      LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
                      RETURN n OPERATOR(pg_catalog.%2$s) t::numeric', op.nm, op.sym);
    EXECUTE format('CREATE FUNCTION compat.text_%1$s_number(t text, n numeric) RETURNS boolean
                      LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
                      RETURN t::numeric OPERATOR(pg_catalog.%2$s) n', op.nm, op.sym);
    EXECUTE format('CREATE FUNCTION compat.date_%1$s_text(d oracle.date, t text) RETURNS boolean
                      LANGUAGE sql STABLE STRICT PARALLEL SAFE
                      RETURN d::timestamp OPERATOR(pg_catalog.%2$s) compat.text_date(t)::timestamp', op.nm, op.sym);
    EXECUTE format('CREATE FUNCTION compat.text_%1$s_date(t text, d oracle.date) RETURNS boolean
                      LANGUAGE sql STABLE STRICT PARALLEL SAFE
                      RETURN compat.text_date(t)::timestamp OPERATOR(pg_catalog.%2$s) d::timestamp', op.nm, op.sym);
    EXECUTE format('CREATE OPERATOR compat.%1$s (LEFTARG = numeric, RIGHTARG = text, FUNCTION = compat.number_%2$s_text)', op.sym, op.nm);
    EXECUTE format('CREATE OPERATOR compat.%1$s (LEFTARG = text, RIGHTARG = numeric, FUNCTION = compat.text_%2$s_number)', op.sym, op.nm);
    EXECUTE format('CREATE OPERATOR compat.%1$s (LEFTARG = oracle.date, RIGHTARG = text, FUNCTION = compat.date_%2$s_text)', op.sym, op.nm);
    EXECUTE format('CREATE OPERATOR compat.%1$s (LEFTARG = text, RIGHTARG = oracle.date, FUNCTION = compat.text_%2$s_date)', op.sym, op.nm);
  END LOOP;
END
$$;

-- GREATEST and LEAST are NULL when any argument is NULL, as in Oracle
-- (PostgreSQL's skip NULLs).
CREATE FUNCTION compat.oracle_greatest(VARIADIC valores anycompatiblearray) RETURNS anycompatible
  LANGUAGE sql IMMUTABLE PARALLEL SAFE
AS $$ SELECT CASE WHEN pg_catalog.array_position(valores, NULL) IS NULL
                  THEN (SELECT pg_catalog.max(v) FROM pg_catalog.unnest(valores) v) END $$;
CREATE FUNCTION compat.oracle_least(VARIADIC valores anycompatiblearray) RETURNS anycompatible
  LANGUAGE sql IMMUTABLE PARALLEL SAFE
AS $$ SELECT CASE WHEN pg_catalog.array_position(valores, NULL) IS NULL
                  THEN (SELECT pg_catalog.min(v) FROM pg_catalog.unnest(valores) v) END $$;

-- ROUND, TRUNC and SIGN of a whole number are numbers as Oracle's are: the server would take the
-- float overloads, which round halves to even and make every expression around them a float.
DO $$
DECLARE
  f text;
  t text;
BEGIN
  FOREACH f IN ARRAY ARRAY['round', 'trunc', 'sign'] LOOP
    FOREACH t IN ARRAY ARRAY['integer', 'bigint'] LOOP
      EXECUTE format('CREATE FUNCTION compat.%1$s(n %2$s) RETURNS numeric LANGUAGE sql IMMUTABLE PARALLEL SAFE
                        AS $f$ SELECT pg_catalog.%1$s(n::numeric) $f$', f, t);
    END LOOP;
  END LOOP;
END
$$;
COMMIT;
