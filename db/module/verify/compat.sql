SELECT 1 / (SELECT count(*)::int FROM pg_catalog.pg_proc WHERE proname = 'date_diff_days'
              AND pronamespace = 'compat'::regnamespace);
