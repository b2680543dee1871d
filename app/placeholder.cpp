// placeholder until the first front end lands
