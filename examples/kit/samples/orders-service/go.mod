module orders-service

go 1.19
