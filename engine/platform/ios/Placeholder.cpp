namespace qf { void platformPlaceholder() {} }
